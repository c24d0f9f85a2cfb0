import { memo } from "react";
import { Mark3DImage } from "@/frame/mark3d/Mark3DImage";
import { CompanySwitcher } from "@/accounts/CompanySwitcher";

/** The product mark and word, with the company switcher under them when asked; the rail's renders pass it by. */
export const Brand = memo(function Brand({ company = false }: { company?: boolean }) {
  return (
    <div className="brand-row">
      <div className="flex items-center gap-[10px]">
        <Mark3DImage size={30} />
        <span className="brand-word">kivo</span>
      </div>
      {company && <CompanySwitcher />}
    </div>
  );
});
