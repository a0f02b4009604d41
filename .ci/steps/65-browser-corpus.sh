#!/usr/bin/env bash
# Headless Chromium over the shared corpus of real GIFs: every frame that
# --frames writes and the browser draws is the same, and the verdicts are
# what the browser shows (about three minutes, so not in the test suite).
set -euo pipefail
need_packages chromium chromium-driver python3-selenium
CI=true PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/browser/corpus_test.py build/pixlor
echo "-- the corpus's frames and verdicts are Chromium's"
