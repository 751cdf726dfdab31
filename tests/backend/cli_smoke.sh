#!/usr/bin/env bash
# The back end executable answers a password-grant login from curl.
set -euo pipefail
BIN="$1"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
OUTDIR=$(mktemp -d)
PID=
trap 'kill $PID 2>/dev/null || true; rm -rf "$OUTDIR"' EXIT
# Starts the back end with the given options and waits until it answers.
start() {
  "$BIN" --port "$PORT" "$@" >/dev/null &
  PID=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break; sleep 0.05; done
}
# Signs in as the demo user: the reply in OUT, its access token in TOKEN.
sign_in() {
  OUT=$(curl -s -X POST "http://127.0.0.1:$PORT/oauth/token" \
    -H 'Accept: application/json' \
    --data-urlencode grant_type=password --data-urlencode client_id=16 \
    --data-urlencode client_secret=tillvoroDemoClientSecret0123456789abcdef \
    --data-urlencode username=demo --data-urlencode password=demo1234)
  TOKEN=$(echo "$OUT" | sed -E 's/.*"access_token":"([^"]+)".*/\1/')
}
start
sign_in
echo "$OUT"
echo "$OUT" | grep -q '"access_token":"'
curl -s -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/connector/api/user/loggedin" | grep -q '"username":"demo"'

# A generated catalogue and customer list of the asked sizes; the replayed
# catalogue pages carry the same records as the route would give.
kill $PID 2>/dev/null || true
wait $PID 2>/dev/null || true
start --variations 6100 --customers 20
sign_in
get() { curl -s -o "$OUTDIR/$2" -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT$1"; }
get '/connector/api/variation?per_page=3000&not_for_selling=0' first
get '/connector/api/variation?not_for_selling=0&per_page=3000&page=3' third
get '/connector/api/variation?per_page=2999&page=3' other
get '/connector/api/contactapi?type=customer&per_page=750' customers
python3 - "$OUTDIR" <<'PY'
import json, sys
first, third, other, customers = [json.load(open(sys.argv[1] + "/" + n)) for n in ("first", "third", "other", "customers")]
assert first["meta"]["total"] == 6100 and first["meta"]["last_page"] == 3, first["meta"]
assert [len(first["data"]), len(third["data"])] == [3000, 100]
ids = [r["variation_id"] for r in first["data"]] + [r["variation_id"] for r in third["data"]]
assert len(set(ids)) == len(ids)
# a record past the page cut, from the replayed page and from the route's own answer
assert third["data"][-1] == other["data"][-1], "replayed page differs from the route's"
assert third["links"]["next"] is None and first["links"]["next"].endswith("page=2")
assert "{base}" not in json.dumps(first), "an address was left unexpanded"
assert customers["meta"]["total"] == 20 + 7, customers["meta"]  # and the 7 hand-written customers
PY
echo "generated catalogue and customers: ok"

# A back end slow per page: each page of the two lists waits between the two
# figures, the same page always as long.
kill $PID 2>/dev/null || true
wait $PID 2>/dev/null || true
start --variations 3100 --customers 20 --page-delay 300-600
sign_in
took() { curl -s -o /dev/null -w '%{time_total}' -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT$1"; }
A=$(took '/connector/api/variation?per_page=3000&not_for_selling=0')
B=$(took '/connector/api/variation?per_page=3000&not_for_selling=0&page=2')
C=$(took '/connector/api/contactapi?type=customer&per_page=750')
D=$(took '/connector/api/user/loggedin')
python3 -c "import sys; a,b,c,d=map(float,sys.argv[1:]); assert 0.3<=a<0.9 and 0.3<=b<0.9 and 0.3<=c<0.9, (a,b,c); assert d<0.3, d" "$A" "$B" "$C" "$D"
{ timeout 5 "$BIN" --port 0 --page-delay 9-3 2>&1 >/dev/null || true; } | grep -q 'wants MIN-MAX' || { echo "a reversed range was taken"; exit 1; }
echo "page delay: ok"
