#!/bin/sh
# Inside the throw-away cluster of scripts/test.sh: turns TLS on with a certificate of a test authority made
# here, so that a test can reach the server through a URI that asks for verify-full. Prints the folder that
# holds ca.pem (the authority) and other_ca.pem (one the server's certificate is not signed by), or nothing
# when TLS could not be set up (the TLS test then says so).
set -eu
command -v openssl >/dev/null 2>&1 || exit 0
dir=$(mktemp -d)
chmod 755 "$dir"
(
  cd "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Korvella test CA"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other_ca.key -out other_ca.pem -days 2 -subj "/CN=Other CA"
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
  printf 'subjectAltName=DNS:localhost\n' >ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext
) >/dev/null 2>&1 || exit 0
# The key belongs to the server's own user (the data folder's owner) and to no one else.
owner=$(stat -c %U "$(psql -XAtc 'SHOW data_directory')")
chown "$owner" "$dir/server.key" 2>/dev/null || true
chmod 600 "$dir/server.key"
psql -XqAt -c "ALTER SYSTEM SET ssl_cert_file = '$dir/server.pem'" -c "ALTER SYSTEM SET ssl_key_file = '$dir/server.key'" \
  -c "ALTER SYSTEM SET ssl = on" -c "SELECT pg_reload_conf()" >/dev/null
for _ in 1 2 3 4 5 6 7 8 9 10; do
  if psql -XAt "host=localhost sslmode=verify-full sslrootcert=$dir/ca.pem dbname=postgres" -c 'SELECT 1' >/dev/null 2>&1; then
    echo "$dir"
    exit 0
  fi
  sleep 0.2
done
