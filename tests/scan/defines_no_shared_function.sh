#!/bin/sh
# defines_no_shared_function.sh NM OBJECT: fails when OBJECT defines a weak function (an inline
# function or a template instance that the linker may take from any object that has one).
nm=$1
object=$2
[ -f "$object" ] || { echo "no object file: '$object'" >&2; exit 1; }
weak=$("$nm" -C --defined-only "$object" | grep ' [Ww] ')
if [ -n "$weak" ]; then
  echo "$object defines functions that other objects may define as well:"
  echo "$weak"
  exit 1
fi
echo "$object defines no weak function"
