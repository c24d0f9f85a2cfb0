import { LogoSetPage } from "@/brand/pages/LogoSetPage";

export default LogoSetPage;
