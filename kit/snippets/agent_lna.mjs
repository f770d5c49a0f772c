// A cloud front desk's page (https://pms.example) calling the local agent.
// Chrome and Edge ask the clerk first ("Local network access") and, until it
// is allowed, stop the call in the browser: fetch rejects and nothing
// reaches the agent. settings: the page's own, with the agent's token.
const agent = settings.agentUrl ?? 'http://127.0.0.1:18086';

// 'granted', 'prompt' (the browser asks at the next call), 'denied', or
// 'unknown' (a browser that has no such permission).
export async function localNetworkAccess() {
  try {
    return (await navigator.permissions.query({ name: 'local-network-access' })).state;
  } catch {
    return 'unknown';
  }
}

export async function card(path, body) {
  let response;
  try {
    response = await fetch(agent + path, {
      method: 'POST',
      headers: { Authorization: `Bearer ${settings.agentToken}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });
  } catch {
    // The browser stopped the call, or nothing listens: nothing was sent.
    const access = await localNetworkAccess();
    throw new Error(access === 'denied' || access === 'prompt'
      ? 'This browser may not reach the card encoder on this PC: allow "Local network access" for this site ' +
        '(the icon left of the address bar), or ask IT to allow it by policy.'
      : 'The card encoder\'s agent does not answer on this PC: ask IT (zamrel-agent --check).');
  }
  const answer = await response.json();   // { code, text, message }
  if (!response.ok) throw new Error(`${response.status}: ${answer.message}`);
  return answer;
}
