# The demo of scripts/run: in a scratch folder, creates a project with each template, packs each one and
# shows what the packages hold. Sourced by scripts/run with $repo_root set.
# shellcheck shell=bash

ostrel=$repo_root/build/ostrel
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-demo.XXXXXX")
cd "$scratch"

for project in "hello-native native" "hello-daemon native -w" "hello-docker docker" "hello-compose docker -w"; do
  read -r name template switch <<<"$project"
  echo "\$ ostrel create $name -t $template${switch:+ $switch}"
  "$ostrel" create "$name" -t "$template" ${switch:+"$switch"}
  echo "\$ ostrel build $name"
  "$ostrel" build "$name"
  echo
done

echo "Packages in $scratch:"
for package in "$scratch"/*.ozb; do
  echo
  echo "$(basename "$package") ($(stat -c %s "$package") bytes):"
  tar -tzvf "$package" | sed 's/^/  /'
done
