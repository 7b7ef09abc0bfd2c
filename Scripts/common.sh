# Shared by the scripts: the project's root, the builds and the Wine prefixes.
# shellcheck shell=bash
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Builds one preset (win32, win64 or native) into build/PRESET; further arguments name the
# only targets to build.
build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  if [ ! -f "$ROOT/build/$preset/build.ninja" ]; then
    cmake --preset "$preset" -S "$ROOT" >"$ROOT/build/configure-$preset.log" 2>&1 ||
      { cat "$ROOT/build/configure-$preset.log"; return 1; }
  fi
  local status=0
  cmake --build "$ROOT/build/$preset" "${targets[@]}" -- -k 0 >"$ROOT/build/build-$preset.log" 2>&1 || status=$?
  grep -v '^\[' "$ROOT/build/build-$preset.log" || true
  return "$status"
}

# Turns Setup/Tarnivelle.nsi into build/TarnivelleSetup.exe around the 32-bit library, with the
# version that the library's version information carries.
build_installer() {
  local version
  version=$(sed -n 's/.*VALUE "ProductVersion", "\([0-9.]*\)".*/\1/p' "$ROOT/Resources/Version.rc")
  makensis -V2 -DVERSION="${version:-1.0.0.0}" -DOUTFILE="$ROOT/build/TarnivelleSetup.exe" \
    "$ROOT/Setup/Tarnivelle.nsi"
}

# The Wine loader for a Windows build.
wine_loader() {
  case $1 in
    win64) echo /usr/lib/wine/wine64 ;;
    win32) echo /usr/lib/wine/wine ;;
  esac
}

# Makes the build's own Wine prefix, once: no display driver unless one is wanted, unmanaged
# windows so that closing one takes no time. A second argument names another prefix of the
# build, so that a run on a display leaves the test prefix's driver alone.
wine_prefix() {
  local preset=$1
  export WINEPREFIX="$ROOT/build/$preset/${2:-wineprefix}"
  if [ "$preset" = win32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  if [ ! -f "$WINEPREFIX/.tvx-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$(wine_loader "$preset")" wineboot -i >/dev/null 2>&1 || true
    "$(wine_loader "$preset")" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tvx-ready"
  fi
  # The driver setting takes effect for a run only once the server that wrote it has gone, so
  # it is changed (and waited for) only when it differs from the one the prefix has.
  local graphics=null
  [ -n "${DISPLAY:-}" ] && graphics=display
  if [ "$(cat "$WINEPREFIX/.tvx-graphics" 2>/dev/null)" != "$graphics" ]; then
    if [ "$graphics" = null ]; then
      "$(wine_loader "$preset")" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    else
      "$(wine_loader "$preset")" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
    fi
    wineserver -w
    echo "$graphics" >"$WINEPREFIX/.tvx-graphics"
  fi
}

# True when this kernel runs 32-bit programs.
runs_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# The Windows name of a file of this machine, as Wine sees it on its drive Z:.
windows_path() {
  local path
  path=$(realpath "$1")
  echo "Z:${path//\//\\}"
}
