#!/usr/bin/env bash
# Builds the show (installing what it needs) and plays it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
exec build/zds
