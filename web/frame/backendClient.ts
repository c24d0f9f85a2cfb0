import { ConvexReactClient } from "convex/react";

// One client for the life of the page, from the address fixed at build time.
export const BACKEND_URL = process.env.NEXT_PUBLIC_CONVEX_URL as string;
export const backendClient = new ConvexReactClient(BACKEND_URL);
