// A web front desk's page calling the local agent (an ES module: top-level await).
const agent = 'http://127.0.0.1:18086', token = settings.agentToken;
async function card(path, body) {
  const response = await fetch(agent + path, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  const answer = await response.json();   // { code, text, message }
  if (!response.ok) throw new Error(`${response.status}: ${answer.message}`);
  return answer;
}
const issued = await card('/v1/cards/guest', { lockNumber: '01020A', checkOut: '2612161200' });
