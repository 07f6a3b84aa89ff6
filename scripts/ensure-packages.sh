# shellcheck shell=bash disable=SC2034  # the package lists are read by the scripts that source this
# Installs the Debian packages given as arguments that are not installed yet.
# Sourced by scripts/test and scripts/run. Uses sudo when not root.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" || return 1
}

# What building the program needs: the toolkit and the font, and the libraries of
# the learning record (SQLite), the event sounds (libcanberra with its PulseAudio
# backend, the freedesktop sound theme and GIO for the desktop's sound settings),
# the text-terminal backend (ncursesw), the tables' hashes in the record (nettle)
# and the tables made from a conjugator (verbiste, with its data, and the libxml2
# headers its build flags name); rsvg-convert draws the
# package's PNG icons.
DRILVA_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev
  qt6-base-dev-tools libgl-dev fonts-ipafont-gothic libsqlite3-dev libcanberra-dev
  libcanberra-pulse sound-theme-freedesktop libglib2.0-dev libncurses-dev
  nettle-dev
  libverbiste-dev libxml2-dev verbiste librsvg2-bin)
# What the tests need on top of that: the X server and its tools, clang for the
# sanitizer and fuzz builds, a private sound server with its recorder and sox
# (and the desktop's sound settings schema),
# tmux for the text terminal, the Debian packaging tools and lintian, shellcheck,
# python3 for the visible-bell watcher.
DRILVA_TEST_PACKAGES=(libgtest-dev googletest xvfb xauth xdotool x11-utils clang
  libclang-rt-14-dev pulseaudio pulseaudio-utils sox gsettings-desktop-schemas tmux dpkg-dev fakeroot file
  lintian shellcheck python3)
# What the benchmarks need on top of the build.
DRILVA_BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev xvfb
  xdotool x11-utils pulseaudio pulseaudio-utils sox tmux)
