#!/usr/bin/env bash
# Installs what is missing, builds korvan and plays the show from the data/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
scripts/build.sh build
mkdir -p data
cd data
exec ../build/korvan
