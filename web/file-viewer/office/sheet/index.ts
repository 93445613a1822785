export { renderSpreadsheet, describeParserError } from './workbook';
export { parseOdfTables, renderOdfSheets, type OdfSheet } from './odf';
export { readWorkbookCharts, renderChartSvg, type WorkbookChart, type ChartSeries } from './charts';
export { readWorkbookImages, type WorkbookImage } from './images';
export { columnLetters } from './columns';
export { SHEET_WINDOW_ROWS, SHEET_WINDOW_COLUMNS, type SheetWindow, type FormulaEntry } from './view';
