// Control and command ids of the probe module, shared by its code and its resource script.
#pragma once

#define IDC_NAME 101
#define IDC_ENABLED 102
#define IDC_FAST 103
#define IDC_SLOW 104
#define IDC_LIST 105
#define IDC_COMBO 106
#define IDC_SWATCH 107

#define IDM_RUN 200
#define IDM_OPTIONS 201

#define IDS_NAME 1
#define IDS_ESCAPES 2
#define IDS_EMBEDDED 3
#define IDS_MENU 100
