# Shared by the scripts that build from Debian's source packages: sourced, not run.

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages named in the array `packages` that are missing.
install_missing_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Debian's source entries, copied from the machine's own binary entries: the
# deb822 files get a stanza of "Types: deb-src" each, the one-line lists a
# "deb-src" line each, in files of our own.
add_source_entries() {
  local dir=/etc/apt/sources.list.d f stanzas lines
  stanzas=$(for f in "$dir"/*.sources; do
      [ -e "$f" ] && [ "$(basename "$f")" != qx-deb-src.sources ] || continue
      awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[^\n]*deb/ && !/(^|\n)Enabled: *no/ {
          sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
    done)
  lines=$(for f in /etc/apt/sources.list "$dir"/*.list; do
      [ -e "$f" ] && [ "$(basename "$f")" != qx-deb-src.list ] || continue
      sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
    done)
  if [ -n "$stanzas" ]; then printf '%s' "$stanzas" | as_root tee "$dir/qx-deb-src.sources" >/dev/null; fi
  if [ -n "$lines" ]; then printf '%s\n' "$lines" | as_root tee "$dir/qx-deb-src.list" >/dev/null; fi
  as_root apt-get update -q
}

# Unpacks Debian's source package NAME into DEST (apt checks it against the
# archive's signed index). Tries VERSION first, then, unless a fourth argument
# says "exact", every version the archive lists, newest first: a mirror may
# list a version whose files it no longer serves. Prints the version it
# unpacked.
fetch_source_package() {
  local name=$1 version=$2 dest=$3 fetch candidate others=
  fetch=$dest.fetch
  [ "${4:-}" = exact ] || others=$(apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -rVu)
  for candidate in "$version" $others; do
    [ -n "$candidate" ] || continue
    rm -rf "$fetch" && mkdir -p "$fetch"
    if (cd "$fetch" && apt-get source -q "$name=$candidate" >&2); then
      rm -rf "$dest"
      mv "$(find "$fetch" -mindepth 1 -maxdepth 1 -type d)" "$dest"
      rm -rf "$fetch"
      echo "$candidate"
      return 0
    fi
  done
  rm -rf "$fetch"
  echo "no source package of $name could be fetched" >&2
  return 1
}

# Holds an exclusive lock on FILE until the script ends: two runs building
# into one cache folder would delete each other's trees.
lock_cache() {
  mkdir -p "$(dirname "$1")"
  exec {cache_lock}>"$1"
  if ! flock -n "$cache_lock"; then
    echo "waiting for another build into $(dirname "$1")" >&2
    flock "$cache_lock"
  fi
}
