import type { FunctionReturnType } from "convex/server";
import type { api } from "@/convex/_generated/api";

// The records of one conversation page, as the server answers them.

export type Message = FunctionReturnType<typeof api.messages.list>[number] & { pending?: boolean };
export type SpaceView = NonNullable<FunctionReturnType<typeof api.spaces.get>>;
export type ReactionCount = Message["reactions"][number];
export type Person = FunctionReturnType<typeof api.spaces.people>[number];
