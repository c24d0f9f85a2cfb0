import { MarkRenderPage } from "@/brand/pages/MarkRenderPage";

export default MarkRenderPage;
