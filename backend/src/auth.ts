// Deployment secrets (signing key pair for the auth library) and verification of
// the tokens clients present: signature, issuer, audience and expiry.
import { generateKeyPair, exportPKCS8, exportJWK, jwtVerify, createLocalJWKSet, createRemoteJWKSet, decodeJwt, type JSONWebKeySet, type JWTPayload } from "jose";
import type { Value } from "convex/values";
import { existsSync, readFileSync, writeFileSync, renameSync } from "node:fs";
import { randomBytes } from "node:crypto";
import path from "node:path";
import type { AuthProvider } from "./functions.js";
import type { Identity, JSONValue } from "./runtime.js";
import { MAX_TOKEN_BYTES } from "./input/limits.js";
import { cut, preview } from "./input/echo.js";

export type Environment = Record<string, string>;

/** Loads the deployment's environment from the data folder, creating the keys on first start. */
export async function loadEnvironment(dataDir: string): Promise<Environment> {
  const file = path.join(dataDir, "env.json");
  let env: Environment = {};
  if (existsSync(file)) env = JSON.parse(readFileSync(file, "utf8")) as Environment;
  let changed = false;
  if (!env.JWT_PRIVATE_KEY || !env.JWKS) {
    const { publicKey, privateKey } = await generateKeyPair("RS256", { extractable: true, modulusLength: 2048 });
    env.JWT_PRIVATE_KEY = (await exportPKCS8(privateKey)).trimEnd().replace(/\n/g, " ");
    env.JWKS = JSON.stringify({ keys: [{ use: "sig", alg: "RS256", ...(await exportJWK(publicKey)) }] });
    changed = true;
  }
  if (!env.KIVO_UPLOAD_SECRET) {
    env.KIVO_UPLOAD_SECRET = randomBytes(32).toString("base64url");
    changed = true;
  }
  if (changed) {
    writeFileSync(file + ".tmp", JSON.stringify(env, null, 2), { mode: 0o600 });
    renameSync(file + ".tmp", file);
  }
  return env;
}

const CLAIM_NAMES: Record<string, string> = {
  given_name: "givenName",
  family_name: "familyName",
  nickname: "nickname",
  preferred_username: "preferredUsername",
  profile: "profileUrl",
  picture: "pictureUrl",
  email_verified: "emailVerified",
  phone_number: "phoneNumber",
  phone_number_verified: "phoneNumberVerified",
  updated_at: "updatedAt",
};
const DROPPED = new Set(["iss", "sub", "aud", "iat", "exp", "nbf", "jti"]);

export function identityFromClaims(claims: JWTPayload): Identity {
  const identity: Record<string, Value> & Identity = {
    tokenIdentifier: `${claims.iss}|${claims.sub}`,
    subject: String(claims.sub),
    issuer: String(claims.iss),
  };
  for (const [k, v] of Object.entries(claims)) {
    if (DROPPED.has(k) || v === undefined) continue;
    // A token's claims are the JSON of its payload.
    identity[CLAIM_NAMES[k] ?? k] = v as JSONValue;
  }
  return identity;
}

export class AuthError extends Error {}

export class TokenVerifier {
  private remote = new Map<string, ReturnType<typeof createRemoteJWKSet>>();
  /** Made once: a set keeps the keys it imported, so a new one per token imported the key again. */
  private local: ReturnType<typeof createLocalJWKSet> | null = null;
  constructor(
    private providers: () => AuthProvider[],
    private siteUrl: string,
    private localJwks: string,
  ) {}

  private keysFor(domain: string) {
    if (domain.replace(/\/$/, "") === this.siteUrl.replace(/\/$/, "")) return (this.local ??= createLocalJWKSet(JSON.parse(this.localJwks) as JSONWebKeySet));
    let set = this.remote.get(domain);
    if (!set) {
      set = createRemoteJWKSet(new URL(domain.replace(/\/$/, "") + "/.well-known/jwks.json"));
      this.remote.set(domain, set);
    }
    return set;
  }

  /** The identity a token proves, or an AuthError saying why it proves none. */
  async verify(token: string): Promise<Identity> {
    // Decoding parses the token's JSON: a huge one would cost everyone time before any check.
    if (token.length > MAX_TOKEN_BYTES) throw new AuthError(`The token is too long: the limit is ${MAX_TOKEN_BYTES} bytes.`);
    let unverified: JWTPayload;
    try {
      unverified = decodeJwt(token);
    } catch {
      throw new AuthError("Could not parse the JWT.");
    }
    const candidates = this.providers().filter((p) => {
      const issuer = p.type === "customJwt" ? p.issuer : p.domain;
      return issuer && issuer.replace(/\/$/, "") === String(unverified.iss ?? "").replace(/\/$/, "");
    });
    if (candidates.length === 0) {
      throw new AuthError(`No auth provider found matching the given token (issuer ${preview(unverified.iss)}). Check your auth.config.ts.`);
    }
    let lastError: unknown = null;
    for (const p of candidates) {
      try {
        const issuer = (p.type === "customJwt" ? p.issuer : p.domain)!;
        const keys = p.type === "customJwt" && p.jwks ? createRemoteJWKSet(new URL(p.jwks)) : this.keysFor(issuer);
        const { payload } = await jwtVerify(token, keys, {
          issuer: String(unverified.iss),
          ...(p.applicationID ? { audience: p.applicationID } : {}),
          requiredClaims: ["sub", "exp"],
        });
        return identityFromClaims(payload);
      } catch (e) {
        lastError = e;
      }
    }
    const reason = cut(lastError instanceof Error ? lastError.message : String(lastError), 200);
    throw new AuthError(`Token verification failed: ${reason}`);
  }
}
