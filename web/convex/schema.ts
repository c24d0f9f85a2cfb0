import { defineSchema } from "convex/server";
import { authTables } from "@convex-dev/auth/server";
import { accountTables } from "./lib/tables";

// Tables are added by the modules that own them.
export default defineSchema({
  ...authTables,
  ...accountTables,
});
