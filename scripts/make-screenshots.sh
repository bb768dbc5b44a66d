#!/bin/sh
# Makes the user guide's pictures anew (docs/images/*_zh.png and *_en.png):
# the main window over a sample inventory, the server editor and the import
# preview, each in Chinese and in English, drawn by the program itself on a
# virtual display. Run it after a change the pictures show, and commit them.
set -eu
cd "$(dirname "$0")/.."
WITH_DISPLAY=1 WITH_TESTS=1 ./scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target screenshot_helper
mkdir -p docs/images
for lang in zh en; do
    echo "== pictures in $lang"
    CORLITH_LANG=$lang QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
        ./build/dev/tests/screenshot_helper "$PWD/docs/images"
done
ls -l docs/images
