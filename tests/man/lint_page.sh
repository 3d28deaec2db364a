#!/bin/sh
# A manual page renders with every groff warning on, at a terminal's width,
# and says nothing.
out=$(groff -t -man -ww -z -rLL=78n -Tutf8 "$1" 2>&1)
rc=$?
[ -n "$out" ] && echo "$out"
[ $rc = 0 ] && [ -z "$out" ]
