"use client";

import { createContext, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useConvexAuth } from "convex/react";
import type { Id } from "@/convex/_generated/dataModel";
import { useMyCompanies, useTouchCompany } from "@/data/companies";
import { pickActive, readStoredCompany, storeCompany, subscribeStoredCompany } from "./activeCompany";


export type Company = { _id: Id<"companies">; name: string; mark: string; role: "admin" | "member" };

export type CompanyContextValue = {
  companies: Company[] | undefined;
  company: Company | null;
  companyId: Id<"companies"> | null;
  switchTo: (companyId: Id<"companies">) => void;
  loading: boolean;
};

const OUTSIDE: CompanyContextValue = {
  companies: undefined,
  company: null,
  companyId: null,
  switchTo: () => {},
  loading: true,
};

const CompanyContext = createContext<CompanyContextValue>(OUTSIDE);

const noStoredId = () => null;

/** The active company for everything below it, following switches in every window. */
export function CompanyProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useConvexAuth();
  const list = useMyCompanies(isAuthenticated);
  const storedId = useSyncExternalStore(subscribeStoredCompany, readStoredCompany, noStoredId);
  const touch = useTouchCompany();

  const switchTo = useCallback(
    (companyId: Id<"companies">) => {
      storeCompany(companyId);
      touch({ companyId }).catch(() => {});
    },
    [touch],
  );

  const answered = isAuthenticated ? list : undefined;
  const company = useMemo(() => pickActive(answered, storedId), [answered, storedId]);
  const value = useMemo<CompanyContextValue>(
    () => ({
      companies: answered?.companies,
      company,
      companyId: company?._id ?? null,
      switchTo,
      loading: isAuthenticated && list === undefined,
    }),
    [answered, company, switchTo, isAuthenticated, list],
  );
  return <CompanyContext.Provider value={value}>{children}</CompanyContext.Provider>;
}

export function useCompany(): CompanyContextValue {
  return useContext(CompanyContext);
}
