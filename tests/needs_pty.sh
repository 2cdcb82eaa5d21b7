#!/bin/sh
# Runs a test that drives a pseudo-terminal, or tells ctest it was skipped (exit status 77) where none
# can be had: a chroot or container without the pseudo-terminal file system mounted on /dev/pts.
if [ ! -e /dev/pts/ptmx ]; then
  echo "skipped: no pseudo-terminals here"
  exit 77
fi
exec "$@"
