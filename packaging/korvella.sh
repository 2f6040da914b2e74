#!/bin/sh
# Starts Корвелла from its own folder, where it finds its plug-ins and report fonts.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/korvella/korvella" "$@"
