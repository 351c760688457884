#!/usr/bin/env bash
# Installs the pinned TypeScript into DIR from the npm registry, once: a later run finds it there.
# Usage: install_typescript.sh DIR VERSION
set -euo pipefail
dir=$1
version=$2
installed=$(node -p "require('$dir/node_modules/typescript/package.json').version" 2>/dev/null || true)
if [ "$installed" == "$version" ]; then
  echo "TypeScript $version already in $dir"
  exit 0
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-save --no-audit --no-fund --loglevel=error "typescript@$version"
"$dir/node_modules/.bin/tsc" --version
