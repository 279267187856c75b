#!/usr/bin/env bash
# Makes the fuzzers' seed corpus from the project's own assets, small enough
# that every seed runs in a moment.
#
#   fuzz/make-seeds.sh RUN_DIR TIMELINE_DIR PROJECT_SEED OUT_DIR
#
# RUN_DIR holds music.ogg and data/ (a build's run folder), TIMELINE_DIR the
# timeline sources, PROJECT_SEED the tool that writes the linked-in project
# data. Needs ImageMagick and ffmpeg.
set -euo pipefail
run=$1
timeline=$2
project_seed=$3
out=$4

for what in obj project-data timeline image-layers music; do
    rm -rf "${out:?}/$what"
    mkdir -p "$out/$what"
done

# Meshes: the first 40 entries of each kind and the first faces that use
# only them; and the statements other exporters write.
for mesh in "$run"/data/meshes/*.obj; do
    awk '$1 == "v" || $1 == "vt" || $1 == "vn" { if (n[$1]++ < 40) print; next }
         $1 == "f" { ok = 1
                     for (i = 2; i <= NF; i++) { k = split($i, part, "/")
                                                 for (j = 1; j <= k; j++) if (part[j] + 0 > 40) ok = 0 }
                     if (ok && faces++ < 40) print; next }
         { print }' "$mesh" >"$out/obj/$(basename "$mesh")"
done
printf '# exporter\nmtllib a.mtl\no vent\nv 0 0 0\nv 1 0 0\nv 0 1 0 1\nvt 0 0\nvn 0 0 1\nvp 0.5\ng visor\nusemtl velvet\ns off\nf -3/-1/-1 -2/1/1 -1//1\nl 1 2\nf 1 2 3 4\r\n' \
    >"$out/obj/exporter.obj"


# Timeline sources: every effect and clip table on its own (with its
# tracks), and a small show that compiles.
for source in "$timeline"/*.toml; do
    awk -v out="$out/timeline/$(basename "$source" .toml)" '
        /^\[\[(effect|clip)\]\]/ { n++ }
        n > 0 && n <= 40 { print > (out "-" n ".toml") }' "$source"
done
cat >"$out/timeline/small-show.toml" <<'SHOW'
[[effect]]
name = "whole show"
kind = "TwoMeshScene"
start = 0
end = 794
scene = "scene.ground"
probe = 1
interpolation = "Hermite"
  [[effect.mesh]]
  mesh = "rocketship13"
  program = "mesh.material"
  textures = ["rocketship_base", "rocketship_bump", "rocketship_ao", "none"]
  [[effect.track]]
  param = "camera.position"
  keys = [[0, [0, 1, 2], 1], [8, [3, 4, 5], 2]]

[[effect]]
kind = "End"
start = 794
end = 818

[[clip]]
start = 8
end = 9
blend = "Add"
repeat = 3
every = 4
  [[clip.track]]
  param = "camera.fov"
  keys = [[0, 1.5], [1, 2]]
SHOW

# A second small show: every effect kind, blend and interpolation.
cat >"$out/timeline/kinds-show.toml" <<'SHOW'
[[effect]]
kind = "ShaderScene"
start = 0
end = 150
scene = "scene.ground"
probe = 2
overlay = "overlay"
interpolation = "CatmullRom"
  [[effect.track]]
  param = "camera.fov"
  keys = [[0, 50], [100, 45], [150, 40]]
[[effect]]
kind = "TwoMeshScene"
start = 150
end = 300
scene = "scene.spheres"
probe = 3
particles = "particles.planes"
interpolation = "Step"
  [[effect.mesh]]
  mesh = "ufo1"
  program = "mesh.rings"
  textures = ["rocketship_base", "rocketship_bump", "rocketship_ao", "rocketship_material"]
  [[effect.mesh]]
  mesh = "rocketship13"
  program = "mesh.emissive"
  textures = ["rocketship_base", "rocketship_bump", "rocketship_ao", "rocketship_material"]
  [[effect.track]]
  param = "sky.zenith"
  keys = [[0, [0.005, 0.006, 0.015]], [4, [0.1, 0.1, 0.1]]]
[[effect]]
kind = "FourMeshScene"
start = 300
end = 400
scene = "scene.ground"
probe = 1
interpolation = "CosineBlend"
  [[effect.mesh]]
  mesh = "rocketship_doorL"
  program = "mesh.material"
  textures = ["rocketship_base", "none", "none", "none"]
  [[effect.mesh]]
  mesh = "rocketship_doorR"
  program = "mesh.material"
  textures = ["rocketship_base", "none", "none", "none"]
  [[effect.track]]
  param = "sun.colour"
  keys = [[0, [1, 0.62, 0.38]], [50, [1, 1, 1]]]
[[effect]]
kind = "Mesh"
start = 400
end = 794
interpolation = "Linear"
  [[effect.mesh]]
  mesh = "spacestation2"
  program = "mesh.material"
  textures = ["rocketship_base", "rocketship_bump", "rocketship_ao", "rocketship_material"]
[[effect]]
kind = "End"
start = 794
end = 818

[[clip]]
start = 160
end = 161
blend = "Multiply"
interpolation = "Hermite"
repeat = 4
every = 2
  [[clip.track]]
  param = "post.flash"
  keys = [[0, [0.3, 0.3, 0.32]], [1, [0, 0, 0]]]
[[clip]]
start = 10
end = 12
blend = "Set"
  [[clip.track]]
  param = "bloom.strength"
  keys = [[0, 0.7], [2, 0.35]]
SHOW

# Project data: the small shows compiled (the linked-in show is too large
# for quick runs; the small ones hold every kind of record).
"$project_seed" "$out/project-data/small-show.bin" "$out/timeline/small-show.toml"
"$project_seed" "$out/project-data/kinds-show.bin" "$out/timeline/kinds-show.toml"

# Textures: each picture at 12x12 as one layer; one picture twice as two.
for picture in "$run"/data/textures/*.png; do
    name=$(basename "$picture" .png)
    convert "$picture" -resize '12x12!' "png:$out/image-layers/$name.small.png"
    { printf '\000'; cat "$out/image-layers/$name.small.png"; } >"$out/image-layers/$name"
    rm "$out/image-layers/$name.small.png"
done
first=$(ls "$out"/image-layers/* | head -n 1)
{ printf '\001'; tail -c +2 "$first"; tail -c +2 "$first"; } >"$out/image-layers/two-layers"

# Music: two short stretches of the soundtrack, mono and stereo.
ffmpeg -v error -y -ss 30 -t 0.2 -i "$run/music.ogg" -ac 1 -c:a libvorbis -q:a 0 -f ogg "$out/music/mono.ogg"
ffmpeg -v error -y -ss 90 -t 0.1 -i "$run/music.ogg" -c:a libvorbis -q:a 0 -f ogg "$out/music/stereo.ogg"
