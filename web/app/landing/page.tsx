import type { Metadata } from "next";
import { Landing } from "@/brand/landing/Landing";

export const metadata: Metadata = {
  title: "Kivo — team conversation, sealed end to end",
  description: "Duets, Loops and the Commons: one calm, end-to-end encrypted place for your team to talk, decide and remember.",
};

export default Landing;
