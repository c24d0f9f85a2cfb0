"use client";

// The `push` module's calls.
import { useMutation } from "convex/react";
import { api } from "@/convex/_generated/api";

/** `push.register`: this device's push token, for the signed-in user. */
export function useRegisterPush() {
  return useMutation(api.push.register);
}
