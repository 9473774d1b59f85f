#!/usr/bin/env bash
# Installs what is missing, builds korvan, makes the default content where files are missing in
# data/, and plays the show there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
build/korvan-assets data
cd data
exec ../build/korvan
