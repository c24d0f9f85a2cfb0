import { ConvexReactClient } from "convex/react";
import { tellByFrame } from "./frameTick";

// One client for the life of the page, from the address fixed at build time.
export const BACKEND_URL = process.env.NEXT_PUBLIC_CONVEX_URL as string;

export const backendClient = tellByFrame(new ConvexReactClient(BACKEND_URL));
