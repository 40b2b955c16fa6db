#!/bin/sh
# The test movies, made once with Debian's ffmpeg (the results are committed, so the build and
# CI need no ffmpeg). Run in this folder.
set -e
# 40 x 30 pixels, 10 frames a second for 1 second, uncompressed 24-bit RGB ('raw '): a test
# pattern whose moving bar makes every frame differ.
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=40x30:rate=10:duration=1 \
  -c:v rawvideo -pix_fmt rgb24 -f mov raw.mov
# The same picture compressed as Motion JPEG: a codec the movie library does not decode.
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=40x30:rate=10:duration=1 \
  -c:v mjpeg -q:v 5 -f mov mjpeg.mov
# Frame 5 of the raw movie as a Netpbm picture, for the pixel checks.
ffmpeg -loglevel error -y -i raw.mov -vf "select=eq(n\,5)" -frames:v 1 -f image2 -c:v ppm frame5.ppm
ffmpeg -loglevel error -y -i raw.mov -frames:v 1 -f image2 -c:v ppm frame0.ppm
# The gallery's movie (examples/gallery/movie.mov): a zoom into the Mandelbrot set, with no white
# pixel, so that the plot of the scene finds the screen's ink under every outline.
ffmpeg -loglevel error -y -f lavfi -i mandelbrot=size=40x30:rate=10 -t 1 \
  -c:v rawvideo -pix_fmt rgb24 -f mov ../../../examples/gallery/movie.mov
