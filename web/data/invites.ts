"use client";

// The `invites` module's calls.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "./skip";

/** `invites.list`: open invitations; asked only by admins, so `null` skips it. */
export function useInvites(companyId: Id<"companies"> | null) {
  return useQuery(api.invites.list, inCompany(companyId));
}

/** `invites.create` (admins): a link for anyone, or for one address. */
export function useCreateInvite() {
  return useMutation(api.invites.create);
}

/** `invites.revoke` (admins). */
export function useRevokeInvite() {
  return useMutation(api.invites.revoke);
}

/** `invites.preview`: what a code would join; skipped without a code. */
export function useInvitePreview(code: string) {
  return useQuery(api.invites.preview, code ? { code } : "skip");
}

/** `invites.accept`: joins the company a code invites to. */
export function useAcceptInvite() {
  return useMutation(api.invites.accept);
}
