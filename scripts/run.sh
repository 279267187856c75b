#!/usr/bin/env bash
# Builds Quorvane and runs the demo from its run folder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_all
cd "$RUN_DIR"
exec ./quorvane
