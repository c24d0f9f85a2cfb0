"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { useRouter } from "next/navigation";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { useCompany } from "./CompanyProvider";
import { NewCompanyDialog } from "./NewCompanyDialog";
import "./companyMenu.css";

/** The company menu of the brand row: switch companies or start a new one. */
export function CompanySwitcher() {
  const router = useRouter();
  const { companies, company, switchTo } = useCompany();
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useCloseOnEscape(open, close);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!wrap.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  if (!company) return null;
  return (
    <div className="co-wrap" ref={wrap}>
      <button type="button" className="co-button" aria-expanded={open} aria-haspopup="menu" title={company.name} onClick={() => setOpen(!open)}>
        <span className="co-mark" aria-hidden="true">
          {company.mark}
        </span>
        <span className="co-name">{company.name}</span>
        <svg className="co-chev" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.4} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
          <path d="m7 10 5 5 5-5" />
        </svg>
      </button>
      {open && (
        <div className="co-menu" role="menu">
          <div className="co-heading">Your companies</div>
          {(companies ?? []).map((c) => {
            const active = c._id === company._id;
            return (
              <button
                key={c._id}
                type="button"
                role="menuitem"
                className={active ? "co-item is-on" : "co-item"}
                onClick={() => {
                  setOpen(false);
                  if (active) return;
                  switchTo(c._id);
                  router.push("/");
                }}
              >
                <span className="co-mark" aria-hidden="true">
                  {c.mark}
                </span>
                <span className="co-item-text">
                  <b>{c.name}</b>
                  {c.role === "admin" && <small>Admin</small>}
                </span>
                {active && (
                  <svg className="co-tick" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.6} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
                    <path d="m5 13 4 4L19 7" />
                  </svg>
                )}
              </button>
            );
          })}
          <button
            type="button"
            role="menuitem"
            className="co-item co-new"
            onClick={() => {
              setOpen(false);
              setDialog(true);
            }}
          >
            <span className="co-mark co-mark-plus" aria-hidden="true">
              +
            </span>
            <b>New company</b>
          </button>
        </div>
      )}
      {dialog && <NewCompanyDialog onClose={() => setDialog(false)} />}
    </div>
  );
}
