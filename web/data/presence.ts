"use client";

// The `presence` module's calls.
import { useMutation } from "convex/react";
import { api } from "@/convex/_generated/api";

/** `presence.heartbeat`: here now, or typing. */
export function useHeartbeat() {
  return useMutation(api.presence.heartbeat);
}
