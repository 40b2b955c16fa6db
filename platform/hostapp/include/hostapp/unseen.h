// A run nobody watches (dxhost's commands: the pictures they write are drawn afresh, never read
// off the screen). The drawing window is then not painted, as a hidden window is not; what waits
// is painted before anything reads what the screen would show (a script's `render`, `shown` and
// `dump`), so those read what they read in a watched run.
#pragma once

namespace hostapp {

class Host;

void SetScreenUnseen(Host& host, bool unseen);

}  // namespace hostapp
