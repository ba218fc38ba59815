. "$(dirname "$0")/setup.sh"
build_all
