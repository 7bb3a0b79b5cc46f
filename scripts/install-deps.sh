#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the demo need. Idempotent: packages already present are left alone and the
# package lists are refreshed at most once.
set -euo pipefail

PACKAGES=(
  # tool chain
  g++ cmake ninja-build ccache pkg-config python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # benchmark peers and test-only fixture makers
  libxml2-dev libcairo2-dev libjpeg62-turbo-dev libgif-dev
  # test and benchmark oracles of the map scene (matrices, polygon areas)
  libglm-dev libgeos-dev
  # test and benchmark oracle of the positioning geometry (geodesics)
  libgeographiclib-dev
  # the base-map benchmarks' peer renderer
  libmapnik-dev
  # the guidance tick benchmark's peer (Boost.Geometry R-tree, header-only)
  libboost-dev
  # the route planning benchmarks' peer planner (its database is built with
  # planetsplitter from citybuild --osm-xml)
  routino libroutino-dev
  # the POI record benchmark's peer (SQLite, linked into the benchmark only)
  libsqlite3-dev
  # the receiver-sentence benchmark's peer decoder: gpsd's gpsdecode (in
  # gpsd-clients on Debian 12, next to the gpsd-tools it pulls in)
  gpsd-clients
  # libraries the system calls
  libicu-dev libssl-dev zlib1g-dev libcurl4-openssl-dev libpng-dev
  # audio output of the spoken prompts (ALSA; built when found)
  libasound2-dev
  # the English speech data's sources: the pronouncing dictionary and the tag
  # lexicon with its trigram (about 9 MB; their package dependencies add about
  # 9 MB more, none of it run by the build), and espeak-ng, whose phoneme
  # output splits the dictionary's primary and secondary stress
  festlex-cmu festlex-poslex espeak-ng
  # the speech stand-in of the test and benchmark builds (espeak-ng), and the
  # peer resampler its tests compare the stand-in's own 16 kHz resampler with
  # (speexdsp)
  libespeak-ng-dev libspeexdsp-dev
  # peer of the speech engine's sound decoders (IMA ADPCM, G.723.1): tests and
  # benchmarks only, optional in the build
  libavcodec-dev
  # recogniser and peer voice of the intelligibility tests and benchmarks
  # (tests and benchmarks only, never linked): PocketSphinx with its US
  # English model, and festival's kal_diphone voice
  pocketsphinx pocketsphinx-en-us festvox-kallpc16k
  # fixed-point trigonometry and 3D matrices of the map view
  liballegro4-dev
  # Unicode's Han reading data (/usr/share/unicode, bz2-compressed), with
  # which the POI writer checks the readings it takes from place names' own
  # romanisations, and the library it decompresses the file with
  unicode-data libbz2-dev
  # JSON in the tools (the city builder's GeoJSON)
  nlohmann-json3-dev
  # outline fonts (FreeType) and the faces the resources take: a CJK face and a Latin face
  libfreetype-dev fonts-wqy-microhei fonts-liberation
  # OpenGL ES 2 on headless EGL (Mesa's software rasteriser)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # fuzzing (clang with libFuzzer and the sanitizer runtimes)
  clang libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
