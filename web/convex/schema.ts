import { defineSchema } from "convex/server";
import { authTables } from "@convex-dev/auth/server";

// Tables are added by the modules that own them.
export default defineSchema({
  ...authTables,
});
