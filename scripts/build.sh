#!/usr/bin/env bash
# The main job: installs what is needed, builds the plug-ins in Release and installs the LV2 and
# VST3 bundles into this user's plug-in folders.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$TOVREN_ROOT/scripts/install-deps.sh"

build="$TOVREN_ROOT/build/release"
cmake -S "$TOVREN_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOVREN_BUILD_TESTS=OFF "${TOVREN_LOOPBACK_FLAGS[@]}"
cmake --build "$build" --parallel "$TOVREN_JOBS" --target Tovren_LV2 Tovren_VST3 Tovren_Standalone TovrenHeadlessHost

artefacts="$build/Tovren_artefacts/Release"
lv2_dir="$HOME/.lv2"
vst3_dir="$HOME/.vst3"
mkdir -p "$lv2_dir" "$vst3_dir"
rm -rf "$lv2_dir/Tovren.lv2" "$vst3_dir/Tovren.vst3"
cp -R "$artefacts/LV2/Tovren.lv2" "$lv2_dir/"
cp -R "$artefacts/VST3/Tovren.vst3" "$vst3_dir/"

# A demo render through the installed LV2, loaded by URI as any host would: a generated chord with
# noise (four seconds) in, the phased result out. ~/.lv2 is among the folders every LV2 host
# searches; naming it again in LV2_PATH would make lilv load the bundle twice.
host="$build/tools/TovrenHeadlessHost_artefacts/Release/TovrenHeadlessHost"
lv2_uri="$(sed -n 's/^TOVREN_LV2_URI:STRING=//p' "$build/CMakeCache.txt")"
demo="$build/demo/tovren-demo.wav"
mkdir -p "$(dirname "$demo")"
"$host" --format LV2 --plugin "$lv2_uri" --generate 4 --out "$demo"

echo
echo "Installed:"
echo "  LV2:        $lv2_dir/Tovren.lv2"
echo "  VST3:       $vst3_dir/Tovren.vst3"
echo "  Standalone: $artefacts/Standalone/Tovren"
echo "Demo render through the installed LV2: $demo"
