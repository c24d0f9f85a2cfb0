import Link from "next/link";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import s from "./landing.module.css";

/** The main call to action: to sign-in. */
export function OpenKivoLink() {
  return (
    <Link href="/signin" className={s.primary}>
      <span className={s.ctaMark}>
        <Mark3DImage size={20} />
      </span>
      Open Kivo
    </Link>
  );
}
