import Link from "next/link";
import type { RefObject } from "react";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import s from "./landing.module.css";

export type LandingNavProps = { navRef: RefObject<HTMLElement | null>; brandRef: RefObject<HTMLAnchorElement | null> };

/** The fixed header; its brand shows once the lockup has docked into it. */
export function LandingNav({ navRef, brandRef }: LandingNavProps) {
  return (
    <nav ref={navRef} className={s.nav} data-scrolled="false">
      <a ref={brandRef} href="#top" className={s.navBrand} aria-label="Kivo — back to top">
        <Mark3DImage size={30} />
        <span className="brand-word">kivo</span>
      </a>
      <div className={s.navLinks}>
        <a href="#spaces">Spaces</a>
        <a href="#privacy">Privacy</a>
        <a href="#details">Details</a>
      </div>
      <Link href="/signin" className={s.navCta}>
        Sign in
      </Link>
    </nav>
  );
}

/** The lockup's copy that flies from the opening screen into the header. */
export function Flyer({ flyerRef }: { flyerRef: RefObject<HTMLDivElement | null> }) {
  return (
    <div ref={flyerRef} className={`${s.lockup} ${s.flyer}`} aria-hidden="true">
      <Mark3DImage size={30} className={s.lockupMark} data-mark="" />
      <span className="brand-word">kivo</span>
    </div>
  );
}
