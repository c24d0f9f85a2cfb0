/// <reference types="vite/client" />
import { convexTest } from "convex-test";
import schema from "../convex/schema";
import { api } from "../convex/_generated/api";
import type { Id } from "../convex/_generated/dataModel";

// A fresh in-memory backend with our functions, and people signed in to it.

const modules = import.meta.glob(["/convex/**/*.ts", "!/convex/**/*.test.ts"]);

export type Backend = ReturnType<typeof newBackend>;
export type Caller = ReturnType<Backend["withIdentity"]>;

export function newBackend() {
  return convexTest(schema, modules);
}

export type Person = { userId: Id<"users">; as: Caller; email: string; tokenIdentifier: string };

/** An account with a live session, as the password provider would leave it. */
export async function person(t: Backend, name: string, email = `${name.toLowerCase().replace(/\s+/g, ".")}@example.com`): Promise<Person> {
  const { userId, sessionId } = await t.run(async (ctx) => {
    const userId = await ctx.db.insert("users", { name, email });
    const sessionId = await ctx.db.insert("authSessions", { userId, expirationTime: Date.now() + 3_600_000 });
    return { userId, sessionId };
  });
  const tokenIdentifier = `test|${userId}|${sessionId}`;
  return { userId, email, tokenIdentifier, as: t.withIdentity({ subject: `${userId}|${sessionId}`, tokenIdentifier }) };
}

/** A company made by `admin`, with `others` joined through one link invitation. */
export async function companyWith(t: Backend, admin: Person, others: Person[] = [], name = "Korvel") {
  const companyId = await admin.as.mutation(api.companies.create, { name });
  if (others.length > 0) {
    await admin.as.mutation(api.invites.create, { companyId });
    const [invite] = await admin.as.query(api.invites.list, { companyId });
    for (const other of others) await other.as.mutation(api.invites.accept, { code: invite.code });
  }
  return companyId;
}

/** Ada (admin) with Bo and Cy (members) in one company; Eve runs another one. */
export async function fourPeople() {
  const t = newBackend();
  const ada = await person(t, "Ada");
  const bo = await person(t, "Bo");
  const cy = await person(t, "Cy");
  const eve = await person(t, "Eve");
  const companyId = await companyWith(t, ada, [bo, cy]);
  const eveCompany = await companyWith(t, eve, [], "Elsewhere");
  return { t, ada, bo, cy, eve, companyId, eveCompany };
}

/** Bytes stored as an upload of `who`: our backend's storage record names who asked for the address. */
export async function storedBy(t: Backend, who: Person, blob: Blob): Promise<Id<"_storage">> {
  return await t.run(async (ctx) => {
    const id = await ctx.storage.store(blob);
    await (ctx.db as unknown as { patch(id: string, fields: object): Promise<void> }).patch(id, { uploader: who.tokenIdentifier });
    return id;
  });
}
