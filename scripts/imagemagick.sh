# Sourced: im TOOL ARGS... runs ImageMagick's TOOL (convert, identify, ...)
# whatever other program of that name comes first on PATH.
im() {
  local tool=$1
  shift
  if command -v "$tool-im6.q16" >/dev/null; then "$tool-im6.q16" "$@"; else "$tool" "$@"; fi
}
