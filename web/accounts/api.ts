"use client";

// One hook per server call of this subsystem. Components call these, never
// useQuery/useMutation on a function reference, so the arguments ("skip" while
// there is no company) are written once and a component test fakes this module
// instead of the client library. Company-scoped calls take the company id;
// the active one comes from useCompany.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "./activeCompany";

type CompanyId = Id<"companies"> | null;

/** `companies.mine`: the caller's companies and the last active one; skipped while signed out. */
export function useMyCompanies(signedIn: boolean) {
  return useQuery(api.companies.mine, signedIn ? {} : "skip");
}

/** `companies.touch`: records the company switched to. */
export function useTouchCompany() {
  return useMutation(api.companies.touch);
}

/** `companies.create`: a new company with the caller as its admin. */
export function useCreateCompany() {
  return useMutation(api.companies.create);
}

/** `companies.get`: the company's name, head counts and the caller's role. */
export function useCompanySummary(companyId: CompanyId) {
  return useQuery(api.companies.get, inCompany(companyId));
}

/** `companies.members`: everyone in the company, the caller marked. */
export function useMembers(companyId: CompanyId) {
  return useQuery(api.companies.members, inCompany(companyId));
}

/** `companies.rename` (admins). */
export function useRenameCompany() {
  return useMutation(api.companies.rename);
}

/** `companies.setRole` (admins). */
export function useSetRole() {
  return useMutation(api.companies.setRole);
}

/** `companies.removeMember`: an admin removing someone, or anyone leaving. */
export function useRemoveMember() {
  return useMutation(api.companies.removeMember);
}

/** `invites.list`: open invitations; asked only by admins, so `null` skips it. */
export function useInvites(companyId: CompanyId) {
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

/** `profiles.me`: the caller's profile in a company; undefined while loading or without one. */
export function useMyProfile(companyId: CompanyId) {
  return useQuery(api.profiles.me, inCompany(companyId));
}

/** `profiles.completeOnboarding`: name, department and shape, and the profile is onboarded. */
export function useCompleteOnboarding() {
  return useMutation(api.profiles.completeOnboarding);
}

/** `auth.providers`: the sign-in methods on offer. */
export function useAuthProviders() {
  return useQuery(api.auth.providers, {});
}
