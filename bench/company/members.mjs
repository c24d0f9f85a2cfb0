// One client process of the company bench: its share of the members, each signed in
// and holding what the front end keeps live (the rail and its data, one open
// conversation). Visible members beat presence and mark their conversation read as
// messages arrive, as the page does; everyone sends into their open conversation at
// chat rates, sometimes in bursts. Reports every send and when each message was first
// seen by each member holding it, and when the rail row of its space first showed it to
// each member holding another conversation (the sealed preview's nonce names it).
import { randomBytes } from "node:crypto";
import { appendFileSync } from "node:fs";
import { client, clock, b64 } from "./wire.mjs";

const HEARTBEAT_MS = 20_000;
const box = () => ({ v: 1, iv: b64(randomBytes(12)), ct: b64(randomBytes(60)) });

let url;
const members = [];
let sends = [];
/** message id -> [members that saw it, latest first sight]. */
let seen = new Map();
/** A message's nonce -> when the rail showed it to each member not holding its space. */
let railSeen = new Map();
let sending = false;
/** Each first sight is also told at once (the one-space bench waits for them). */
let tellSights = false;
const tokens = new Map();
/** KIVO_TIMELINE=FILE: each member's first sight of each message, for the backend's timeline beside it. */
const sightsFile = process.env.KIVO_TIMELINE;
let sightLines = [];
const writeSights = () => {
  if (sightLines.length) appendFileSync(sightsFile, sightLines.join("\n") + "\n");
  sightLines = [];
};
if (sightsFile) setInterval(writeSights, 500).unref();

async function signIn(m) {
  const c = client(url, m.index);
  let got;
  try {
    got = await c.action("auth:signIn", { refreshToken: m.refreshToken });
  } catch {
    got = null;
  }
  if (!got?.tokens) got = await c.action("auth:signIn", { provider: "password", params: { email: m.email, password: m.password, flow: "signIn" } });
  let { token } = got.tokens;
  tokens.set(m.index, got.tokens.refreshToken);
  c.setAuth(async ({ forceRefreshToken }) => {
    if (forceRefreshToken) {
      const again = await c.action("auth:signIn", { refreshToken: tokens.get(m.index) });
      token = again.tokens.token;
      tokens.set(m.index, again.tokens.refreshToken);
    }
    return token;
  });
  return c;
}

/** The subscriptions of a member with the rail and one conversation open (the data hooks' arguments). */
function holdPage(m, c) {
  const { companyId, openSpaceId: spaceId } = m;
  const offs = [];
  const keep = (name, args, on = () => {}) => offs.push(c.onUpdate(name, args, on, () => {}));
  keep("companies:mine", {});
  keep("keys:status", {});
  keep("keys:mine", {});
  keep("companies:get", { companyId });
  keep("profiles:me", { companyId });
  // Each row's newest preview, to tell when a row shows a message it did not before.
  const shown = new Map();
  keep("spaces:mine", { companyId }, (rows) => {
    const at = clock();
    for (const row of rows) {
      const nonce = row.preview?.enc?.iv ?? null;
      const was = shown.get(row._id);
      shown.set(row._id, nonce);
      if (was === undefined || nonce === null || nonce === was || row._id === spaceId) continue;
      if (tellSights) process.send({ type: "rail", nonce, at });
      (railSeen.get(nonce) ?? railSeen.set(nonce, []).get(nonce)).push(at);
    }
  });
  keep("spaces:creatable", { companyId });
  keep("spaces:people", { companyId });
  keep("notes:count", { companyId });
  keep("notes:dueReminders", {});
  keep("spaces:get", { spaceId });
  keep("keys:space", { spaceId });
  keep("reactions:forMe", { spaceId });
  keep("notes:inSpace", { spaceId });
  return new Promise((ready) => {
    let known = null;
    keep("messages:list", { spaceId }, (list) => {
      const at = clock();
      if (known === null) {
        known = new Set(list.map((x) => x._id));
        ready();
        return;
      }
      let fresh = false;
      for (const x of list) {
        if (known.has(x._id)) continue;
        known.add(x._id);
        fresh = true;
        if (tellSights) process.send({ type: "seen", id: x._id, at });
        if (sightsFile) sightLines.push(JSON.stringify({ e: "seen", id: x._id, at, member: m.index }));
        const s = seen.get(x._id);
        if (s) {
          s[0]++;
          s[1] = Math.max(s[1], at);
        } else seen.set(x._id, [1, at]);
      }
      if (fresh && m.visible) void c.mutation("spaces:markRead", { spaceId }).catch(() => {});
    });
    m.offs = offs;
  });
}

async function connect(list) {
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < list.length) {
      const m = list[next++];
      m.c = await signIn(m);
      await holdPage(m, m.c);
      if (m.visible) {
        const beat = () => void m.c.mutation("presence:heartbeat", { spaceId: m.openSpaceId }).catch(() => {});
        beat();
        m.beater = setInterval(beat, HEARTBEAT_MS * (0.9 + Math.random() * 0.2));
      }
      members.push(m);
    }
  }));
}

async function send(m) {
  const t0 = clock();
  const enc = box();
  try {
    const id = await m.c.mutation("messages:send", { spaceId: m.openSpaceId, enc, mentionHandles: [] });
    sends.push({ id, nonce: enc.iv, spaceId: m.openSpaceId, t0, rtt: clock() - t0 });
  } catch (e) {
    sends.push({ id: null, nonce: enc.iv, spaceId: m.openSpaceId, t0, rtt: clock() - t0, error: String(e.message).slice(0, 200) });
  }
}

/** Each member sends on average every `intervalMs`; one send in ten is a burst of three. */
function talk(m, intervalMs) {
  const wait = -Math.log(1 - Math.random()) * intervalMs;
  m.talker = setTimeout(async () => {
    if (!sending) return;
    await send(m);
    if (Math.random() < 0.1) for (let i = 0; i < 2 && sending; i++) {
      await new Promise((r) => setTimeout(r, 300));
      await send(m);
    }
    if (sending) talk(m, intervalMs);
  }, wait);
}

async function measure({ durationMs, intervalMs, graceMs }) {
  sends = [];
  seen = new Map();
  railSeen = new Map();
  sending = true;
  for (const m of members) talk(m, intervalMs);
  await new Promise((r) => setTimeout(r, durationMs));
  sending = false;
  for (const m of members) clearTimeout(m.talker);
  await new Promise((r) => setTimeout(r, graceMs));
  return { sends, seen: [...seen], railSeen: [...railSeen] };
}

process.on("message", async (msg) => {
  if (msg.type === "connect") {
    url = msg.url;
    await connect(msg.members);
    process.send({ type: "connected" });
  } else if (msg.type === "tell") {
    tellSights = true;
  } else if (msg.type === "send") {
    const m = members.find((x) => x.index === msg.index);
    await send(m);
    process.send({ type: "sent", ...sends.pop() });
  } else if (msg.type === "call") {
    // One mutation by one member, answered once it is done (the beats bench steps through them).
    const m = members.find((x) => x.index === msg.index);
    let error = null;
    try {
      await m.c.mutation(msg.name, msg.args);
    } catch (e) {
      error = String(e.message).slice(0, 200);
    }
    process.send({ type: "called", error });
  } else if (msg.type === "measure") {
    process.send({ type: "measured", ...(await measure(msg)) });
  } else if (msg.type === "stop") {
    for (const m of members) {
      clearInterval(m.beater);
      m.offs.forEach((off) => off());
    }
    await Promise.all(members.map((m) => m.c.close()));
    if (sightsFile) writeSights();
    process.send({ type: "stopped", tokens: [...tokens] });
    process.exit(0);
  }
});

// The bench that forked us is gone (killed, or crashed): stop too, rather than go on
// reconnecting to a backend that went with it and taking the CPU of the next run.
process.on("disconnect", () => process.exit(1));
