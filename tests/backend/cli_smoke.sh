#!/usr/bin/env bash
# The back end executable answers a password-grant login from curl.
set -euo pipefail
BIN="$1"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$BIN" --port "$PORT" >/dev/null &
PID=$!
trap 'kill $PID 2>/dev/null || true' EXIT
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break; sleep 0.05; done
OUT=$(curl -s -X POST "http://127.0.0.1:$PORT/oauth/token" \
  -H 'Accept: application/json' \
  --data-urlencode grant_type=password --data-urlencode client_id=16 \
  --data-urlencode client_secret=tillvoroDemoClientSecret0123456789abcdef \
  --data-urlencode username=demo --data-urlencode password=demo1234)
echo "$OUT"
echo "$OUT" | grep -q '"access_token":"'
TOKEN=$(echo "$OUT" | sed -E 's/.*"access_token":"([^"]+)".*/\1/')
curl -s -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/connector/api/user/loggedin" | grep -q '"username":"demo"'
