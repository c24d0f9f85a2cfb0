"use client";

// The `companies` module's calls.
import { useMutation, useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { inCompany } from "./skip";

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
