"use client";

// The `auth` module's calls.
import { useQuery } from "convex/react";
import { api } from "@/convex/_generated/api";

/** `auth.providers`: the sign-in methods on offer. */
export function useAuthProviders() {
  return useQuery(api.auth.providers, {});
}
