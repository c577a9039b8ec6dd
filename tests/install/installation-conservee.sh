#!/usr/bin/env bash
# Installing again over an installation keeps its own "email.ini" and its database, as scripts/run
# does on every start.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
ini="$prefix/application/email.ini"
test -f "$ini" || { echo "no email.ini installed"; exit 1; }
test "$(stat -c %a "$ini")" = 600 || { echo "email.ini is not private"; exit 1; }
test "$(stat -c %a "$prefix/data")" = 700 || { echo "data/ is not private: $(stat -c %a "$prefix/data")"; exit 1; }
# The modules and the report reader the program finds in its own folder.
for module in libemail_web.so libemail_script.so lecteurRapport; do
  test -f "$prefix/application/$module" || { echo "$module is not installed beside the program"; exit 1; }
done
# An installation whose data/ was left open is closed again.
chmod 755 "$prefix/data"
printf '[Database]\nType=MYSQL\nServer=db.example:3306\n[Admin]\nPassword=changed\n' >"$ini"
echo "database bytes" >"$prefix/data/email.db"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -q 'Type=MYSQL' "$ini" || { echo "email.ini was replaced"; exit 1; }
grep -q 'Password=changed' "$ini" || { echo "email.ini was replaced"; exit 1; }
test "$(cat "$prefix/data/email.db")" = "database bytes" || { echo "the database was touched"; exit 1; }
test "$(stat -c %a "$prefix/data")" = 700 || { echo "data/ was not made private again"; exit 1; }
echo "installation kept: email.ini and data/email.db unchanged, data/ private"
