"use client";

import { useState } from "react";
import { MAX_NAME } from "@/convex/shared/limits";
import type { Id } from "@/convex/_generated/dataModel";
import { Avatar } from "@/frame/Avatar";
import { errorText } from "@/frame/errorText";
import { countLabel, firstName } from "@/frame/words";
import { useCompany } from "./CompanyProvider";
import { useCompanySummary, useMembers, useRemoveMember, useRenameCompany, useSetRole } from "@/data/companies";
import { useCreateInvite, useInvites, useRevokeInvite } from "@/data/invites";
import { inviteLink } from "./inviteLink";
import "./companyPanel.css";

export type CompanyPanelProps = { onStatus: (text: string) => void };


/** "3 people, 1 admin." */
export function headCount(memberCount: number, adminCount: number): string {
  return `${countLabel(memberCount, "person", "people")}, ${countLabel(adminCount, "admin", "admins")}.`;
}

/** The Company section of settings: name, invitations, leaving, people and roles. */
export function CompanyPanel({ onStatus }: CompanyPanelProps) {
  const { company, companyId } = useCompany();
  const summary = useCompanySummary(companyId);
  const members = useMembers(companyId);
  const admin = summary?.myRole === "admin";
  const invites = useInvites(admin ? companyId : null);
  const rename = useRenameCompany();
  const setRole = useSetRole();
  const removeMember = useRemoveMember();
  const createInvite = useCreateInvite();
  const revokeInvite = useRevokeInvite();

  const [nameOverride, setNameOverride] = useState<string | null>(null);
  const [email, setEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<Id<"users"> | null>(null);

  if (!company || !companyId) return null;
  const myId = members?.find((m) => m.isMe)?.userId ?? null;
  const fieldName = nameOverride ?? summary?.name ?? "";
  const changed = summary !== undefined && summary !== null && fieldName.trim() !== summary.name;
  const coName = company.name;

  /** Runs one change and reports its outcome; `after` runs only on success. */
  async function run(change: () => Promise<unknown>, success: string, fallback: string, after?: () => void) {
    setBusy(true);
    try {
      await change();
      after?.();
      onStatus(success);
    } catch (failure) {
      onStatus(errorText(failure, fallback));
    } finally {
      setBusy(false);
    }
  }

  async function copy(code: string) {
    try {
      await navigator.clipboard.writeText(inviteLink(code));
      onStatus("Link copied");
    } catch {
      onStatus("Couldn't reach the clipboard — select the link and copy it.");
    }
  }

  const invite = () => {
    const address = email.trim();
    return run(
      () => createInvite(address ? { companyId, email: address } : { companyId }),
      address ? "Invitation made — the link is below" : "Link made — it's below",
      "Couldn't make an invitation.",
      () => setEmail(""),
    );
  };

  return (
    <>
      <section className="settings-card">
        <h3>{admin ? "Your company" : "This company"}</h3>
        <p>{summary ? headCount(summary.memberCount, summary.adminCount) : "Loading…"}</p>
        {admin ? (
          <>
            <label className="block">
              <span className="field-label">Company name</span>
              <input className="field" maxLength={MAX_NAME} value={fieldName} onChange={(e) => setNameOverride(e.target.value)} />
            </label>
            <div className="mt-4 flex justify-end">
              <button
                type="button"
                className="btn btn-primary"
                disabled={!changed || !fieldName.trim() || busy}
                onClick={() => run(() => rename({ companyId, name: fieldName }), "Saved", "Couldn't rename it.", () => setNameOverride(null))}
              >
                Save
              </button>
            </div>
          </>
        ) : (
          <p className="co-plain">{coName}</p>
        )}
      </section>

      {admin && (
        <section className="settings-card">
          <h3>Invite people</h3>
          <p>Share a link with anyone who should join, or send an invitation to one address — that one only works for them, once.</p>
          <div className="co-invite-row">
            <input className="field" type="email" placeholder="name@korvel.com — optional" value={email} onChange={(e) => setEmail(e.target.value)} />
            <button type="button" className="btn btn-primary" disabled={busy} onClick={invite}>
              {email.trim() ? "Invite" : "New link"}
            </button>
          </div>
          {invites && invites.length > 0 && (
            <ul className="co-invites">
              {invites.map((inv) => (
                <li key={inv._id}>
                  <div className="co-invite-main">
                    <b>{inv.email ?? "Anyone with the link"}</b>
                    <input className="co-invite-link" readOnly value={inviteLink(inv.code)} onFocus={(e) => e.currentTarget.select()} />
                    <small>
                      {inv.role === "admin" ? "joins as admin · " : ""}
                      {inv.expiresAt !== undefined ? "until " + new Date(inv.expiresAt).toLocaleDateString() : ""}
                    </small>
                  </div>
                  <button type="button" className="co-link" onClick={() => copy(inv.code)}>
                    Copy
                  </button>
                  <button
                    type="button"
                    className="co-link co-link-quiet"
                    onClick={() => run(() => revokeInvite({ inviteId: inv._id }), "Invitation revoked", "Couldn't revoke it.")}
                  >
                    Revoke
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}

      <section className="settings-card">
        <h3>Leaving</h3>
        <p>
          {summary?.memberCount === 1
            ? `You are the only person in ${coName}. Leaving closes it — its conversations go with it.`
            : `Your profile here, and your place in every conversation in ${coName}, are removed. What you wrote stays.`}
        </p>
        <div className="mt-4 flex justify-end">
          {myId !== null && confirming === myId ? (
            <button
              type="button"
              className="btn btn-warn"
              disabled={busy}
              onClick={() =>
                run(() => removeMember({ companyId, userId: myId }), `You left ${coName}`, "Couldn't leave.", () => setConfirming(null))
              }
            >
              Yes, leave {coName}
            </button>
          ) : (
            <button type="button" className="btn" disabled={myId === null} onClick={() => setConfirming(myId)}>
              Leave {coName}
            </button>
          )}
        </div>
      </section>

      <section className="settings-card">
        <h3>People</h3>
        <p>Everyone in {coName}.</p>
        <ul className="co-people">
          {(members ?? []).map((m) => (
            <li key={m.userId}>
              <Avatar name={m.name} color={m.avatarColor} photo={m.photo} size="36px" fontSize="13px" />
              <div className="co-person">
                <b>
                  {m.name}
                  {m.isMe && <span className="co-you">you</span>}
                </b>
                <small>
                  @{m.handle}
                  {m.dept ? ` · ${m.dept}` : ""}
                </small>
              </div>
              {admin && !m.isMe ? (
                <>
                  <select
                    className="co-role"
                    value={m.role}
                    disabled={busy}
                    aria-label={`Role of ${m.name}`}
                    onChange={(e) => {
                      const role = e.target.value as "admin" | "member";
                      run(() => setRole({ companyId, userId: m.userId, role }), "Role changed", "Couldn't change that role.");
                    }}
                  >
                    <option value="member">Member</option>
                    <option value="admin">Admin</option>
                  </select>
                  {confirming === m.userId ? (
                    <button
                      type="button"
                      className="co-link co-link-warn"
                      onClick={() =>
                        run(
                          () => removeMember({ companyId, userId: m.userId }),
                          `${firstName(m.name)} removed`,
                          "Couldn't remove them.",
                          () => setConfirming(null),
                        )
                      }
                    >
                      Sure?
                    </button>
                  ) : (
                    <button type="button" className="co-link co-link-quiet" onClick={() => setConfirming(m.userId)}>
                      Remove
                    </button>
                  )}
                </>
              ) : (
                <span className="co-role-flat">{m.role === "admin" ? "Admin" : "Member"}</span>
              )}
            </li>
          ))}
        </ul>
      </section>
    </>
  );
}
